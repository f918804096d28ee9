/*
 * Splits URI text into its components, builds such text from separate parts, walks query
 * parameters, and percent-encodes or decodes bytes. Both initialisers fill one owned buffer,
 * uri_str, and then run the same state machine over it, so the text components are cursors into
 * that buffer rather than copies. Those cursors stay usable until tazu_uri_clean_up releases the
 * buffer and zeroes the record. The query walkers and the encoders keep no state of their own and
 * also accept cursors that belong to no record.
 */
#include <tazu/common/uri.h>

#include <tazu/common/encoding.h>
#include <tazu/common/error.h>
#include <tazu/common/math.h>

#include <string.h>

#include "private/hex_digit.h"

#define S_MAX_PORT 65535u

enum s_parser_state {
    S_ON_SCHEME,
    S_ON_AUTHORITY,
    S_ON_PATH,
    S_ON_QUERY,
    S_FINISHED,
    S_ERROR,
};

static const uint8_t *s_find(struct tazu_byte_cursor c, uint8_t byte) {
    if (c.len == 0) {
        return NULL;
    }
    return memchr(c.ptr, byte, c.len);
}

static struct tazu_byte_cursor s_cursor(const uint8_t *start, const uint8_t *end) {
    struct tazu_byte_cursor c = {.len = (size_t)(end - start), .ptr = (uint8_t *)start};
    return c;
}

static void s_advance(struct tazu_byte_cursor *c, size_t n) {
    c->ptr += n;
    c->len -= n;
}

/* The scheme is optional, and a colon counts as its end only when a slash follows. In
   "localhost:8080/x" the colon is followed by '8', so nothing is consumed and the whole text goes
   on to the authority step, where that colon introduces the port. */
static enum s_parser_state s_parse_scheme(struct tazu_uri *uri, struct tazu_byte_cursor *rest) {
    const uint8_t *colon = s_find(*rest, ':');
    if (colon == NULL || colon + 1 >= rest->ptr + rest->len || colon[1] != '/') {
        return S_ON_AUTHORITY;
    }
    uri->scheme = s_cursor(rest->ptr, colon);
    s_advance(rest, uri->scheme.len);
    /* One slash was enough to get here, so text such as "a:/b" is rejected at this point instead
       of being read as an authority. */
    if (rest->len < 3 || memcmp(rest->ptr, "://", 3) != 0) {
        return S_ERROR;
    }
    s_advance(rest, 3);
    return S_ON_AUTHORITY;
}

/* Reads decimal digits only, without sign or blanks. Empty text succeeds with port 0, so "host:"
   parses the same as "host". */
static bool s_parse_port(struct tazu_byte_cursor text, uint32_t *port) {
    uint64_t value = 0;
    for (size_t i = 0; i < text.len; ++i) {
        uint8_t c = text.ptr[i];
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (uint64_t)(c - '0');
        /* Checking after each digit keeps the value at or below 65535 before the next
           multiplication, so it cannot exceed 655359 however long the digit string is. */
        if (value > S_MAX_PORT) {
            return false;
        }
    }
    *port = (uint32_t)value;
    return true;
}

static bool s_parse_authority_parts(struct tazu_uri *uri) {
    struct tazu_byte_cursor rest = uri->authority;
    if (rest.len == 0) {
        return true;
    }
    const uint8_t *at = s_find(rest, '@');
    if (at != NULL) {
        uri->userinfo = s_cursor(rest.ptr, at);
        /* The first colon separates user from password, so "u:p:q" gives user "u" and password
           "p:q". Without a colon the password stays empty. */
        const uint8_t *colon = s_find(uri->userinfo, ':');
        if (colon != NULL) {
            uri->user = s_cursor(uri->userinfo.ptr, colon);
            uri->password = s_cursor(colon + 1, uri->userinfo.ptr + uri->userinfo.len);
        } else {
            uri->user = uri->userinfo;
        }
        /* The extra one steps over the '@', so the host search below starts after the user
           information and cannot mistake its colon for a port separator. */
        s_advance(&rest, uri->userinfo.len + 1);
    }
    const uint8_t *end = rest.ptr + rest.len;
    const uint8_t *port_colon = NULL;
    /* A bracketed host may hold colons of its own, so the port separator is looked for only after
       the closing bracket. For "[::1]:80" the stored host is "::1", without brackets, and the port
       is 80. */
    if (rest.len > 0 && rest.ptr[0] == '[') {
        const uint8_t *close = s_find(rest, ']');
        if (close == NULL) {
            return false;
        }
        /* Only ":port" may follow the bracketed host. */
        if (close + 1 < end && close[1] != ':') {
            return false;
        }
        uri->host_name = s_cursor(rest.ptr + 1, close);
        port_colon = close + 1 < end ? close + 1 : NULL;
    } else {
        port_colon = s_find(rest, ':');
        uri->host_name = s_cursor(rest.ptr, port_colon != NULL ? port_colon : end);
    }
    uri->port = 0;
    if (port_colon != NULL) {
        return s_parse_port(s_cursor(port_colon + 1, end), &uri->port);
    }
    return true;
}

static enum s_parser_state s_parse_authority(struct tazu_uri *uri, struct tazu_byte_cursor *rest) {
    if (rest->len == 0) {
        return S_ERROR;
    }
    const uint8_t *slash = s_find(*rest, '/');
    const uint8_t *question = s_find(*rest, '?');
    enum s_parser_state next = S_FINISHED;
    const uint8_t *end = rest->ptr + rest->len;
    if (slash != NULL) {
        end = slash;
        next = S_ON_PATH;
    } else if (question != NULL) {
        end = question;
        next = S_ON_QUERY;
    }
    uri->authority = s_cursor(rest->ptr, end);
    /* The delimiter itself is left in place, so the path step starts at '/' and the query step
       starts at '?'. */
    s_advance(rest, uri->authority.len);
    if (!s_parse_authority_parts(uri)) {
        return S_ERROR;
    }
    return next;
}

static enum s_parser_state s_parse_path(struct tazu_uri *uri, struct tazu_byte_cursor *rest) {
    /* Taken before the cursor moves, so that it spans both the path and the query, including the
       '?' between them. */
    uri->path_and_query = *rest;
    const uint8_t *question = s_find(*rest, '?');
    if (question == NULL) {
        uri->path = *rest;
        s_advance(rest, rest->len);
        return S_FINISHED;
    }
    uri->path = s_cursor(rest->ptr, question);
    s_advance(rest, uri->path.len);
    return S_ON_QUERY;
}

static enum s_parser_state s_parse_query(struct tazu_uri *uri, struct tazu_byte_cursor *rest) {
    /* Still empty only when the authority was followed directly by '?', which bypasses the path
       step. For "host?x=1" it becomes "?x=1" while the path stays empty. */
    if (uri->path_and_query.len == 0) {
        uri->path_and_query = *rest;
    }
    /* The state machine enters this step only with the cursor on '?', so at least one byte is
       present and skipping it stays within the text. */
    uri->query_string = s_cursor(rest->ptr + 1, rest->ptr + rest->len);
    s_advance(rest, rest->len);
    return S_FINISHED;
}

/* Parses uri->uri_str in place; on failure frees it and zeroes the record. */
static int s_parse(struct tazu_uri *uri) {
    /* Each step trims what it consumed from the front of this cursor, and the slices it stores
       alias uri_str. The buffer must therefore not be reallocated or edited once parsing has
       begun. */
    struct tazu_byte_cursor rest = tazu_byte_cursor_from_buf(&uri->uri_str);
    enum s_parser_state state = S_ON_SCHEME;
    while (state != S_FINISHED && state != S_ERROR) {
        switch (state) {
            case S_ON_SCHEME:
                state = s_parse_scheme(uri, &rest);
                break;
            case S_ON_AUTHORITY:
                state = s_parse_authority(uri, &rest);
                break;
            case S_ON_PATH:
                state = s_parse_path(uri, &rest);
                break;
            case S_ON_QUERY:
                state = s_parse_query(uri, &rest);
                break;
            default:
                state = S_ERROR;
                break;
        }
    }
    if (state == S_ERROR) {
        tazu_uri_clean_up(uri);
        return tazu_raise_error(TAZU_ERROR_MALFORMED_INPUT_STRING);
    }
    return TAZU_OP_SUCCESS;
}

static void s_reset(struct tazu_uri *uri, struct tazu_allocator *allocator) {
    memset(uri, 0, sizeof(*uri));
    uri->self_size = sizeof(struct tazu_uri);
    uri->allocator = allocator;
}

int tazu_uri_init_parse(
    struct tazu_uri *uri, struct tazu_allocator *allocator, const struct tazu_byte_cursor *uri_str) {
    s_reset(uri, allocator);
    if (tazu_byte_buf_init_copy_from_cursor(&uri->uri_str, allocator, *uri_str)) {
        int error = tazu_last_error();
        /* Wiping the record again also clears the allocator and self_size, so a failed
           initialisation leaves all zeroes, which tazu_uri_clean_up accepts. */
        memset(uri, 0, sizeof(*uri));
        return tazu_raise_error(error);
    }
    return s_parse(uri);
}

/* A host with a colon, such as "::1", would otherwise have its first colon read as the port
   separator when the assembled text is parsed. A host that already starts with '[' is left as it
   is. */
static bool s_needs_brackets(struct tazu_byte_cursor host) {
    return host.len > 0 && host.ptr[0] != '[' && s_find(host, ':') != NULL;
}

/* Digits come out lowest first and are then copied backwards. Ten places hold the largest 32-bit
   value, 4294967295. Like the other append helpers, it checks no capacity and depends on the size
   computed by the builder. */
static void s_append_port(struct tazu_byte_buf *buf, uint32_t port) {
    uint8_t digits[10];
    size_t n = 0;
    do {
        digits[n++] = (uint8_t)('0' + port % 10);
        port /= 10;
    } while (port != 0);
    while (n > 0) {
        buf->buffer[buf->len++] = digits[--n];
    }
}

static void s_append_raw(struct tazu_byte_buf *buf, struct tazu_byte_cursor c) {
    if (c.len > 0) {
        memcpy(buf->buffer + buf->len, c.ptr, c.len);
        buf->len += c.len;
    }
}

static void s_append_byte(struct tazu_byte_buf *buf, uint8_t b) {
    buf->buffer[buf->len++] = b;
}

/* Assembles the text in two passes, first measuring and then writing, and hands it to s_parse so
   that a built record gets its components in the same way as a parsed one. Parsing also validates
   the parts: port 70000 is written out and then refused there. Any new part must be added to both
   passes, because the writes are unchecked. */
int tazu_uri_init_from_builder_options(
    struct tazu_uri *uri, struct tazu_allocator *allocator, const struct tazu_uri_builder_options *options) {
    /* The two ways of giving a query exclude each other. A non-null parameter list conflicts with
       a query string even when the list is empty. */
    if (options->query_params != NULL && options->query_string.len > 0) {
        return tazu_raise_error(TAZU_ERROR_INVALID_ARGUMENT);
    }
    s_reset(uri, allocator);

    size_t param_count = options->query_params != NULL ? tazu_array_list_length(options->query_params) : 0;
    bool brackets = s_needs_brackets(options->host_name);

    /* Every term is bounded by a cursor that already exists in memory, so only the parameter sum can overflow. */
    size_t size = 0;
    if (options->scheme.len > 0) {
        size += options->scheme.len + 3;
    }
    size += options->host_name.len + (brackets ? 2 : 0);
    if (options->port != 0) {
        /* One byte for the colon and up to ten for the digits of a 32-bit port. */
        size += 11;
    }
    size += options->path.len;
    if (param_count > 0) {
        size += 1;
        for (size_t i = 0; i < param_count; ++i) {
            struct tazu_uri_param *param = NULL;
            tazu_array_list_get_at_ptr(options->query_params, (void **)&param, i);
            size_t add = 0;
            /* The added 2 covers '=' and a separating '&'. The first parameter needs no '&', so
               one byte is left over: "a=1" and "b=2" reserve 9 bytes with the '?', while
               "?a=1&b=2" takes 8. */
            if (tazu_add_size_checked(param->key.len, param->value.len, &add) || tazu_add_size_checked(add, 2, &add) ||
                tazu_add_size_checked(size, add, &size)) {
                return -1;
            }
        }
    } else if (options->query_string.len > 0) {
        if (tazu_add_size_checked(size, options->query_string.len + 1, &size)) {
            return -1;
        }
    }
    if (size == 0) {
        /* Nothing to assemble: the empty text does not parse. */
        return tazu_raise_error(TAZU_ERROR_MALFORMED_INPUT_STRING);
    }
    if (tazu_byte_buf_init(&uri->uri_str, allocator, size)) {
        return -1;
    }
    struct tazu_byte_buf *buf = &uri->uri_str;
    if (options->scheme.len > 0) {
        s_append_raw(buf, options->scheme);
        s_append_raw(buf, tazu_byte_cursor_from_c_str("://"));
    }
    if (brackets) {
        s_append_byte(buf, '[');
    }
    s_append_raw(buf, options->host_name);
    if (brackets) {
        s_append_byte(buf, ']');
    }
    if (options->port != 0) {
        s_append_byte(buf, ':');
        s_append_port(buf, options->port);
    }
    s_append_raw(buf, options->path);
    if (param_count > 0) {
        s_append_byte(buf, '?');
        for (size_t i = 0; i < param_count; ++i) {
            struct tazu_uri_param *param = NULL;
            tazu_array_list_get_at_ptr(options->query_params, (void **)&param, i);
            if (i > 0) {
                s_append_byte(buf, '&');
            }
            /* Keys and values are copied as given, without percent-encoding. A caller must encode
               them beforehand, since a raw '&' or '=' in a key changes how the query splits when
               it is read back. */
            s_append_raw(buf, param->key);
            s_append_byte(buf, '=');
            s_append_raw(buf, param->value);
        }
    } else if (options->query_string.len > 0) {
        s_append_byte(buf, '?');
        s_append_raw(buf, options->query_string);
    }
    return s_parse(uri);
}

void tazu_uri_clean_up(struct tazu_uri *uri) {
    /* A zeroed record has no allocator here, so calling this again, or after a failed parse,
       releases nothing twice. */
    if (uri->uri_str.allocator != NULL) {
        tazu_byte_buf_clean_up(&uri->uri_str);
    }
    memset(uri, 0, sizeof(*uri));
}

const struct tazu_byte_cursor *tazu_uri_scheme(const struct tazu_uri *uri) {
    return &uri->scheme;
}

const struct tazu_byte_cursor *tazu_uri_authority(const struct tazu_uri *uri) {
    return &uri->authority;
}

const struct tazu_byte_cursor *tazu_uri_path(const struct tazu_uri *uri) {
    return &uri->path;
}

const struct tazu_byte_cursor *tazu_uri_query_string(const struct tazu_uri *uri) {
    return &uri->query_string;
}

const struct tazu_byte_cursor *tazu_uri_host_name(const struct tazu_uri *uri) {
    return &uri->host_name;
}

const struct tazu_byte_cursor *tazu_uri_path_and_query(const struct tazu_uri *uri) {
    return &uri->path_and_query;
}

/* Zero stands for a missing port as well as for an explicit ":0"; no default is derived from the
   scheme. */
uint32_t tazu_uri_port(const struct tazu_uri *uri) {
    return uri->port;
}

/* The caller's param doubles as the iterator state, so it must be zeroed before the first call and
   passed back unchanged afterwards. In "a=1&&b" the calls yield a with "1", then b with an empty
   value, then false; empty segments are skipped. */
bool tazu_query_string_next_param(struct tazu_byte_cursor query_string, struct tazu_uri_param *param) {
    if (query_string.len == 0 || query_string.ptr == NULL) {
        return false;
    }
    const uint8_t *end = query_string.ptr + query_string.len;
    const uint8_t *pos = query_string.ptr;
    /* The pointer is tested rather than the length, because "=x" yields an empty key that still
       marks a position already visited. */
    if (param->key.ptr != NULL) {
        pos = param->value.ptr + param->value.len;
        /* Stops the walk when the previous value does not end inside this query string, for
           example when param was left over from another one. */
        if (pos < query_string.ptr || pos > end) {
            return false;
        }
    }
    while (pos < end) {
        if (*pos == '&') {
            pos++;
            continue;
        }
        struct tazu_byte_cursor rest = s_cursor(pos, end);
        const uint8_t *amp = s_find(rest, '&');
        const uint8_t *segment_end = amp != NULL ? amp : end;
        struct tazu_byte_cursor segment = s_cursor(pos, segment_end);
        /* Only the first '=' splits the segment, so "a=b=c" gives key "a" and value "b=c". */
        const uint8_t *equals = s_find(segment, '=');
        if (equals != NULL) {
            param->key = s_cursor(pos, equals);
            param->value = s_cursor(equals + 1, segment_end);
        } else {
            param->key = segment;
            /* The empty value still points at the end of the segment, because the next call
               resumes from there; a null pointer would lose the position. */
            param->value = s_cursor(segment_end, segment_end);
        }
        return true;
    }
    return false;
}

/* The entries alias the query text, which must outlive the list. The list is not emptied first,
   and entries pushed before a failure stay in it. */
int tazu_query_string_params(struct tazu_byte_cursor query_string, struct tazu_array_list *out_params) {
    struct tazu_uri_param param;
    memset(&param, 0, sizeof(param));
    while (tazu_query_string_next_param(query_string, &param)) {
        if (tazu_array_list_push_back(out_params, &param)) {
            return -1;
        }
    }
    return TAZU_OP_SUCCESS;
}

bool tazu_uri_query_string_next_param(const struct tazu_uri *uri, struct tazu_uri_param *param) {
    return tazu_query_string_next_param(uri->query_string, param);
}

int tazu_uri_query_string_params(const struct tazu_uri *uri, struct tazu_array_list *out_params) {
    return tazu_query_string_params(uri->query_string, out_params);
}

static bool s_is_unreserved(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

/* Reserves for the worst case, in which each byte becomes three, so the loop can write without
   checking. Unreserved characters pass through and others turn into uppercase escapes, a space
   giving "%20". The slash is kept for paths but escaped as "%2F" in parameters. */
static int s_append_encoding(struct tazu_byte_buf *buf, const struct tazu_byte_cursor *cursor, bool keep_slash) {
    size_t reserve = 0;
    if (tazu_mul_size_checked(cursor->len, 3, &reserve)) {
        return -1;
    }
    if (reserve == 0) {
        return TAZU_OP_SUCCESS;
    }
    if (tazu_byte_buf_reserve_relative(buf, reserve)) {
        return -1;
    }
    for (size_t i = 0; i < cursor->len; ++i) {
        uint8_t c = cursor->ptr[i];
        if (s_is_unreserved(c) || (keep_slash && c == '/')) {
            buf->buffer[buf->len++] = c;
        } else {
            buf->buffer[buf->len++] = '%';
            buf->buffer[buf->len++] = (uint8_t)tazu_hex_digit(c >> 4, true);
            buf->buffer[buf->len++] = (uint8_t)tazu_hex_digit(c, true);
        }
    }
    return TAZU_OP_SUCCESS;
}

int tazu_byte_buf_append_encoding_uri_path(struct tazu_byte_buf *buf, const struct tazu_byte_cursor *cursor) {
    return s_append_encoding(buf, cursor, true);
}

int tazu_byte_buf_append_encoding_uri_param(struct tazu_byte_buf *buf, const struct tazu_byte_cursor *cursor) {
    return s_append_encoding(buf, cursor, false);
}

int tazu_byte_buf_append_decoding_uri(struct tazu_byte_buf *buf, const struct tazu_byte_cursor *cursor) {
    if (cursor->len == 0) {
        return TAZU_OP_SUCCESS;
    }
    /* Decoding never lengthens the text, so the input length is enough room for the unchecked
       writes below. */
    if (tazu_byte_buf_reserve_relative(buf, cursor->len)) {
        return -1;
    }
    for (size_t i = 0; i < cursor->len; ++i) {
        uint8_t c = cursor->ptr[i];
        /* Everything but '%' is copied unchanged, including '+', which is not turned into a space. */
        if (c != '%') {
            buf->buffer[buf->len++] = c;
            continue;
        }
        /* The bounds are checked before either digit is read, so an escape cut off at the end,
           such as "%4", is reported as malformed. Bytes decoded before the fault remain in the
           output. */
        int hi = i + 1 < cursor->len ? tazu_hex_digit_value(cursor->ptr[i + 1]) : -1;
        int lo = i + 2 < cursor->len ? tazu_hex_digit_value(cursor->ptr[i + 2]) : -1;
        if (hi < 0 || lo < 0) {
            return tazu_raise_error(TAZU_ERROR_MALFORMED_INPUT_STRING);
        }
        buf->buffer[buf->len++] = (uint8_t)((hi << 4) | lo);
        /* Together with the loop increment this moves past the three characters of the escape. */
        i += 2;
    }
    return TAZU_OP_SUCCESS;
}
