#ifndef TAZU_HTTP_PRIVATE_STRUTIL_H
#define TAZU_HTTP_PRIVATE_STRUTIL_H

/* The character rules of HTTP/1.1 fields, tokens and request lines. */

#include <tazu/common/byte_buf.h>

#include <stdbool.h>
#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Without leading and trailing spaces and tabs. */
struct tazu_byte_cursor tazu_strutil_trim_http_whitespace(struct tazu_byte_cursor cursor);
/* Non-empty, every byte a token character (RFC 9110 tchar). */
bool tazu_strutil_is_http_token(struct tazu_byte_cursor token);
/* The same without upper-case letters. */
bool tazu_strutil_is_lowercase_http_token(struct tazu_byte_cursor token);
/* Empty, or tab, 0x20-0x7E and 0x80-0xFF with no space or tab at either end. */
bool tazu_strutil_is_http_field_value(struct tazu_byte_cursor cursor);
/* Empty, or tab, 0x20-0x7E and 0x80-0xFF. */
bool tazu_strutil_is_http_reason_phrase(struct tazu_byte_cursor cursor);
/* Non-empty, every byte 0x21-0xFF. */
bool tazu_strutil_is_http_request_target(struct tazu_byte_cursor cursor);
/* Non-empty and starting with ':'. */
bool tazu_strutil_is_http_pseudo_header_name(struct tazu_byte_cursor cursor);
/* A 64-bit hash of the bytes, eight of them a step, for this library's own tables (HPACK's dynamic-table indexes,
 * the method and header-name tables): nothing outside the library sees it, and only known fields are looked up, so it
 * need not resist chosen collisions. */
uint64_t tazu_strutil_hash_bytes(struct tazu_byte_cursor bytes);
/* Bytes equal; without the cursor checks of tazu_byte_cursor_eq (two calls and a call of tazu_array_eq), which the
 * look-ups of every header would pay. */
static inline bool tazu_strutil_bytes_eq(struct tazu_byte_cursor a, struct tazu_byte_cursor b) {
    return a.len == b.len && (a.len == 0 || memcmp(a.ptr, b.ptr, a.len) == 0);
}

#ifdef __cplusplus
}
#endif

#endif
